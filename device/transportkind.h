#pragma once

// How the open reader is reached.
enum TransportKind { None = -1, Hid = 0, CdcAt = 1 };
