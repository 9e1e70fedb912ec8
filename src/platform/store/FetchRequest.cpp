#include "platform/store/FetchRequest.h"
