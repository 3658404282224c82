// The core's one public header: statuses, the version, and every record and
// operation of the platform-free core. Nothing here touches a window, a
// renderer or a thread.
#pragma once

#include "status.h"

#include "cut_profile.h"
#include "document.h"
#include "export_naming.h"
#include "history.h"
#include "http_client.h"
#include "image_probe.h"
#include "import_queue.h"
#include "layout.h"
#include "light_paper.h"
#include "overlap.h"
#include "paper.h"
#include "pdf_text.h"
#include "pdf_writer.h"
#include "preview_nav.h"
#include "private_details.h"
#include "seam.h"
#include "session_codec.h"
#include "settings_codec.h"
#include "sheets.h"
#include "source_identity.h"
#include "source_words.h"
#include "texts.h"
#include "update_protocol.h"
#include "uri_list.h"
#include "word_text.h"
