#include "device/devicename.h"
