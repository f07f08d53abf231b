#include "App/BriefItem.h"

// BriefItem is a plain value; its header holds everything.
