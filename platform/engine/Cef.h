// The one include for users of the engine layer: every engine interface,
// the start-up functions, the threads and the helpers.
//
// Threads: callbacks run on the engine UI thread unless their declaration
// says the engine IO thread (popup decisions, resource requests, providers,
// scheme handlers, quota requests). Neither is the process's main thread.
#pragma once

#include "platform/engine/CefApp.h"
#include "platform/engine/CefBase.h"
#include "platform/engine/CefBrowser.h"
#include "platform/engine/CefClient.h"
#include "platform/engine/CefMessageRouter.h"
#include "platform/engine/CefRequest.h"
#include "platform/engine/CefResourceManager.h"
#include "platform/engine/CefTask.h"
#include "platform/engine/CefValues.h"
