#include "fake_request.h"
