#include "protocol/atprotocol.h"
