#include "Services/Google/CalendarHistoryAnswer.h"
