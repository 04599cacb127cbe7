/*
 * Rewrites the loaded archive without taking in any file; each check can end it early, and
 * Reported decides the result after the rewrite.
 */
#include "workflows/EditSession.h"

namespace qv {

bool TEditSession::RepackArchive() {
    const TCommandScope scope(*this);
    if (!Agg.IsLoaded()) {
        Report("No .agg file has been selected.");
        return false;
    }
    if (!CheckRewritable()) {
        return false;
    }
    if (!PrepareRewrite()) {
        return false;
    }
    RewriteOrTakeBack(EEntries::Changed);
    return !Reported;
}

} // namespace qv
