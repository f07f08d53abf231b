/*
 * Reads one header from JSON, both strings through the reader's required accessor.
 */
#include "Services/Google/GmailHeader.h"

GmailHeader GmailHeader::fromJSON(const JSONReader &json)
{
    return GmailHeader{json.string(QStringLiteral("name")), json.string(QStringLiteral("value"))};
}
