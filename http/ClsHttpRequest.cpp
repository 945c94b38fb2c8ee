// ClsHttpRequest.cpp: the form POST set-up of the request object.
#include "http/ClsHttpRequest.h"

void ClsHttpRequest::usePostForm() {
    m_request.setPost();
    m_request.setFormUrlEncoded();
}
