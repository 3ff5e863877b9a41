#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace dorva
{

// An embedded browser as the help and web-site tabs use it. The program uses the platform's web
// view (EmbeddedWebView); tests use a recording one.
class WebView
{
public:
    virtual ~WebView() = default;
    virtual juce::Component& component() = 0;
    virtual void goToURL (const juce::String& url) = 0;
    std::function<void (const juce::String& url)> onPageFinished;
};

using WebViewFactory = std::function<std::unique_ptr<WebView>()>;

// The platform's web view (WebKitGTK on Linux). Only a program started through JUCE's application
// entry point can host it: the view runs in a child process started from the same executable.
std::unique_ptr<WebView> createEmbeddedWebView();

// Whether a page must be loaded when its tab opens. The page counts as loaded only when the
// address last asked for has finished; asking again (a new keyboard for the help page) while an
// older page is still loading therefore still loads the new one.
class PageLoadState
{
public:
    bool isLoaded() const { return loaded; }
    const juce::String& requestedUrl() const { return requested; }

    void loadRequested (const juce::String& url)
    {
        requested = url;
        loaded = false;
    }
    void pageFinished (const juce::String& url)
    {
        if (requested.isNotEmpty() && sameAddress (url, requested))
        {
            requested.clear();
            loaded = true;
        }
        // Pages the user reaches from a loaded page keep it loaded.
    }
    // The page must be loaded again next time (another keyboard was identified).
    void invalidate()
    {
        loaded = false;
        requested.clear();
    }

private:
    static bool sameAddress (juce::String a, juce::String b)
    {
        return a.trimCharactersAtEnd ("/") == b.trimCharactersAtEnd ("/");
    }

    bool loaded = false;
    juce::String requested;
};

// The "Help" and "Brenna Website" tabs: a web page loaded the first time the tab is opened.
class WebBrowserClass : public juce::Component
{
public:
    explicit WebBrowserClass (WebViewFactory factory = {});
    ~WebBrowserClass() override;

    // Loads the address unless the page has been loaded.
    void loadIfNeeded (const juce::String& url);
    void invalidate() { state.invalidate(); }
    const PageLoadState& loadState() const { return state; }
    WebView* view() const { return webView.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    WebViewFactory makeView;
    std::unique_ptr<WebView> webView;
    PageLoadState state;
};

} // namespace dorva
