/*
 * Builds a command from its design record and runs it through its handler or, without one, through
 * executeTarget().
 */
#include "TAction.h"

#include "TImageList.h"

TAction::TAction(const Design &design, TImageList *images, QObject *owner)
    : QAction(owner)
    , m_category(design.category)
    , m_hint(design.hint)
    , m_imageIndex(design.imageIndex)
{
    setObjectName(QLatin1String(design.name));
    setText(design.caption);
    setShortcut(design.shortcut);
    if (images && m_imageIndex >= 0)
        setIcon(images->icon(m_imageIndex));
}

void TAction::update()
{
    if (m_onExecute)
        setEnabled(true);
}

bool TAction::execute()
{
    // The enabled state may be stale, so it is recomputed before it decides.
    update();
    if (!isEnabled())
        return false;
    if (m_onExecute)
        m_onExecute();
    else
        executeTarget();
    return true;
}
