// A page of the organisation directory from the People API.
#include "FuzzSupport.h"

#include "Services/Google/PeopleDirectory.h"
#include "Support/Error.h"
#include "Support/JSONReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    try {
        const auto page = PeopleDirectory::DirectoryPage::fromJSON(JSONReader::parse(Fuzz::bytes(data, size)));
        (void)page;
    } catch (const Error &) {
    }
    return 0;
}
