#include "App/GoogleAccountSource.h"

#include "Auth/GoogleAuth.h"

GoogleAccountSource::~GoogleAccountSource() = default;

namespace {
class SharedGoogleAccount final : public GoogleAccountSource {
public:
    QCoro::Task<void> load() override { return GoogleAuth::shared().load(); }
    bool isSignedIn() const override { return GoogleAuth::shared().isSignedIn(); }
    std::optional<QString> email() const override { return GoogleAuth::shared().currentEmail(); }
    QSet<QString> scopes() const override { return GoogleAuth::shared().grantedScopes(); }
};
} // namespace

std::shared_ptr<GoogleAccountSource> GoogleAccountSource::system()
{
    return std::make_shared<SharedGoogleAccount>();
}
