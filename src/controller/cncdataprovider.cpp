/*
 * Joins a proxy to its source by pairing their slots by index, which works because both inherit
 * the same declaration order.
 */
#include "cncdataprovider.h"

namespace controller {

CncDataProvider::CncDataProvider() = default;

CncDataProvider::~CncDataProvider() = default;

CncDataProxyProvider::CncDataProxyProvider() = default;

CncDataProxyProvider::CncDataProxyProvider(CncDataProvider *source) { setSource(source); }

void CncDataProxyProvider::setSource(CncDataProvider *source)
{
    const QList<GenericWrapperBase *> &own = wrappers();
    const QList<GenericWrapperBase *> &theirs = source->wrappers();
    // Only the counts are compared, not the slot types.
    if (own.isEmpty() || own.size() != theirs.size())
        return;
    for (int i = 0; i < own.size(); ++i)
        own[i]->setLink(theirs[i]);
}

} // namespace controller
