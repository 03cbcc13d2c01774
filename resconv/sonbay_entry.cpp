// Library entry of Sonbay.
#include "platform/export.h"
