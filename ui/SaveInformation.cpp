// Save: the AGG list as "AggList.txt" beside the archive, and the event log as the archive's
// path followed by "Events.log".
#include "platform/Paths.h"
#include "ui/PathSplitter.h"
#include "ui/QVSound.h"

void TForm1::Save1Click() {
    if (AggList->Count() > 0) {
        const qvui::TPathParts parts = qvui::SplitPath(Agg->AggFileName);
        AggList->SaveToFile(qv::FolderPrefix(parts.Folder) + "AggList.txt");
    }
    if (Log->LineCount() > 0) {
        Log->SaveToFile(Agg->AggFileName + "Events.log");
    }
}
