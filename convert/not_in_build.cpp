/*
 * Formats a one-line notice and shows it with an error icon; a null name becomes "This
 * conversion".
 */
#include "convert/not_in_build.h"

#include "foundation/cu_string.h"
#include "platform/message_sink.h"

void ReportNotInBuild(const char* what) {
  C_CUString text;
  text.Format("%s is not part of this build of Tonalis.", what ? what : "This conversion");
  tn::ShowMessage("Tonalis", text.c_str(), tn::kMbOk | tn::kMbIconError);
}
