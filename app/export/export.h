// The export room: a laid-out document into a PDF, without the window. The
// pipeline composes each sheet from sources decoded again from their files,
// recognises its text when asked and writes it through the core's PDF writer;
// destinations are checked before anything is written. The window's Export
// and Print and the command-line tool call the same entry, app_export_run,
// with plain inputs and a progress callback, never the application record.
// It uses the decode and platform rooms and the core.
#pragma once

#include "decode.h"
#include "destination.h"
#include "export_pipeline.h"
#include "image_reading.h"
#include "recognizer.h"
