#include "Services/Google/GmailMetadata.h"
