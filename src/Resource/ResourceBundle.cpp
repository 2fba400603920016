#include "Resource/ResourceBundle.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its initialiser in the enclosing namespace, so it
// must be called from the global one.
static void initResourceCollection()
{
    Q_INIT_RESOURCE(Resource);
}

namespace Ostrel::Resource {
void registerBundle()
{
    initResourceCollection();
}
}
