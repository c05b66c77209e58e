#include "protocol/hidreport.h"
