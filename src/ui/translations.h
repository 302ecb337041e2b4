#pragma once
// The toolkit's own texts in Russian: the buttons and labels of its standard dialogs (files,
// questions) and of the context menus of text fields.

namespace mrv::ui {

// Loads the toolkit's Russian translation into the application, once. It is looked for where the
// toolkit keeps its translations and then in "translations" beside the program, where the Windows
// package puts it. False when neither has it: the standard dialogs then stay in English.
bool install_translations();

}  // namespace mrv::ui
