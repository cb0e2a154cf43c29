#pragma once

#include "PXFakeItem.h"

// The scanner tests' name for a fake item: item(type, id).addrs({...}).
using item = PXFake;
