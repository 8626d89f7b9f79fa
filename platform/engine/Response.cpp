/*
 * Creates a blank response with status 0 and no headers.
 */
#include "platform/engine/Response.h"

CefRefPtr<CefResponse> CefResponse::Create()
{
    return new Response();
}
