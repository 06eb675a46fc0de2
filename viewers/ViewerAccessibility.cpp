#include "viewers/ViewerAccessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace viewers {
namespace {

constexpr const char* kRoleProperty = "folivarAccessibleRole";

// Qt asks every factory about every object, the web engine's own among
// them; their classes carry no type information, so a vptr check cannot
// verify them, though each is a live QObject.
__attribute__((no_sanitize("vptr"))) QAccessibleInterface* ViewerFactory(const QString&, QObject* pObject)
{
    if (pObject == nullptr || !pObject->isWidgetType())
        return nullptr;
    const QVariant role = pObject->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(pObject), static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void SetViewerAccessibility(QWidget* pWidget, QAccessible::Role role, const QString& strName)
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(ViewerFactory); });
    pWidget->setProperty(kRoleProperty, static_cast<int>(role));
    pWidget->setAccessibleName(strName);
}

}  // namespace viewers
