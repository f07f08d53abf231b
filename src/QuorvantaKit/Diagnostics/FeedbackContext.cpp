#include "Diagnostics/FeedbackContext.h"
