#pragma once

namespace wf {

// How a document is being written: in place, to a new file that becomes the document's, to a copy that does
// not, or in place by the auto-save timer.
enum class SaveOperation { Save, SaveAs, SaveTo, AutoSave };

} // namespace wf
