#pragma once
// Kept for existing includes; the helper lives in common/wait_for.h.
#include "common/wait_for.h"
