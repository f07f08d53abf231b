#include "Services/Google/GmailHistory.h"
