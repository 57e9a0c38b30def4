// Everything a host program needs to drive the Tremmox seat.
#ifndef TREMMOX_TREMMOX_H
#define TREMMOX_TREMMOX_H

#include "tremmox/activation.h"
#include "tremmox/com.h"
#include "tremmox/itremmox.h"
#include "tremmox/utf16.h"

#endif  // TREMMOX_TREMMOX_H
