#include "Services/Search/KavriSearchModel.h"

KavriSearchModel::KavriSearchModel(KavriClient client) : m_client(std::move(client)) {}

QCoro::Task<QString> KavriSearchModel::complete(QString system, QString user, int maxTokens, double temperature, bool raw,
                                                Async::Context context)
{
    // The client is a value; the copy it runs on does not depend on this object.
    return m_client.complete(std::move(system), std::move(user), maxTokens, temperature, raw, std::move(context));
}
