#include "Views/Popover/PopoverAgenda.h"

#include "App/AppModel.h"
#include "Presentation/PopoverViewState.h"

PopoverAgenda::PopoverAgenda(AppModel &model, PopoverViewState &state, QWidget *parent)
    : QWidget(parent), m_model(model), m_state(state)
{
}

QSize PopoverAgenda::sizeHint() const
{
    return {360, 240};
}

void PopoverAgenda::openMeeting(const QString &id)
{
    m_state.setExpandedID(id);
}

void PopoverAgenda::retryLoad()
{
}
