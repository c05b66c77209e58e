#include "icons/codepointlist.h"
