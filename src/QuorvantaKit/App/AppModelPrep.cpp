#include "App/AppModel.h"

#include "Support/Log.h"

// Prep-note orchestration: per-meeting state, generation, reconcile, cached notes.

std::optional<QString> AppModel::prepText(const QString &) const
{
    return std::nullopt;
}

void AppModel::reconcilePrep(const std::vector<Meeting> &) {}

QCoro::Task<void> AppModel::loadCachedPrepNotes(std::optional<std::vector<Meeting>>)
{
    co_return;
}

void AppModel::dropFailedPrep() {}

void AppModel::cancelPrepWork() {}

void AppModel::forgetPrepState() {}
