#include "ui/frame/Resources.h"

#include <QtGlobal>

// Outside every namespace: the macro declares the resource's initialiser at global scope.
static void InitPellixResources()
{
    Q_INIT_RESOURCE(pellix_ui);
}

namespace pellix::ui {

void InitResources()
{
    InitPellixResources();
}

} // namespace pellix::ui
