#pragma once

#include "Services/AI/KavriClient.h"
#include "Services/Search/SearchModel.h"

// The search answer's language model: the language-model client of the AI server.
class KavriSearchModel final : public SearchModel {
public:
    explicit KavriSearchModel(KavriClient client);

    QCoro::Task<QString> complete(QString system, QString user, int maxTokens, double temperature, bool raw,
                                  Async::Context context) override;

private:
    KavriClient m_client;
};
