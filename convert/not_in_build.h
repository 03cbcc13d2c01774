#pragma once
// Exports whose steps are not part of this build yet fail with 0 and say why.

// Shows "<what> is not part of this build of Tonalis." (caption "Tonalis").
void ReportNotInBuild(const char* what);
