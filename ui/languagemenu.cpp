#include "ui/tavrixconfig.h"

void TAVRIXConfig::on_actionEnglish_triggered() {}
void TAVRIXConfig::on_actionRussian_triggered() {}
