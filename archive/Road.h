// The two ways of writing an archive anew: through the work folder, every entry extracted into
// it and packed back from there (the window's road), or straight from the old archive and the
// files that give entries new content (qvagg's). Both write the same bytes.
#pragma once

namespace qv {

enum class ERoad { WorkFolder, Direct };

} // namespace qv
