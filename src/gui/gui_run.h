#pragma once

class QWidget;

// Forces the edits still pending in the page container into the application state: the field
// that has the keyboard focus first, then every other enabled validated field (and spin box)
// below `container`, depth first in child order. Rejected texts are put back by their fields, so
// a run uses the last valid value. The fields' idle work (re-formatting their texts) is done
// before returning.
void commit_pending_gui_edits(QWidget* container);
