#include "corpses/bases.h"

#include "platform/files.h"
#include "report/events.h"
#include "report/report.h"
#include "shared/message_base.h"

namespace {

TextFile baseFile;  // a message base file to erase

}  // namespace

bool EraseBase(const CorpseRecord& c) {
    bool gone = true;
    for (const ShortStr<4>& extension : BaseExtensions) {
        Str255 name = c.BasePath;
        ConcatString(name, extension);
        AssignText(baseFile, name);
        EraseFile(baseFile);
        IoResult r = TakeIoResult();
        if (r == 0) {
            RunEvent e{RunEventKind::BaseFileErased};
            e.file = &name;
            TellRun(e);
        }
        if (r == 0 || r == IoNotFound) continue;
        gone = false;
        static_cast<void>(ReportError(Report::BaseFileNotErased, name));
    }
    return gone;
}
