#include "ui/tavrixconfig.h"

void TAVRIXConfig::about() {}
