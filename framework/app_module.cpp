/*
 * Keeps a pointer to the living module, set by its constructor and cleared by its destructor, for
 * global access.
 */
#include "app_module.h"

namespace {

AppModule* g_pModule = nullptr;

}  // namespace

AppModule::AppModule() { g_pModule = this; }

AppModule::~AppModule() { g_pModule = nullptr; }

AppModule* AppModule::Current() { return g_pModule; }

CWnd* AfxGetMainWnd() { return g_pModule != nullptr ? g_pModule->m_pMainWnd : nullptr; }

HINSTANCE AfxGetResourceHandle() { return g_pModule->m_hInstance; }
