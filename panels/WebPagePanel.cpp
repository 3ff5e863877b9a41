#include "panels/WebPagePanel.h"

#include "resources/UserGuide.h"

#include "panels/ConfigPanel.h"
#include "panels/PanelBackground.h"
#include "model/Palette.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace dorva
{

namespace
{
class EmbeddedWebView : public WebView, private juce::WebBrowserComponent
{
public:
    EmbeddedWebView() : juce::WebBrowserComponent (juce::WebBrowserComponent::Options {}) {}

    juce::Component& component() override { return *this; }
    void goToURL (const juce::String& url) override { juce::WebBrowserComponent::goToURL (url); }

private:
    bool pageAboutToLoad (const juce::String& url) override
    {
        loading = url;
        return true;
    }
    void pageFinishedLoading (const juce::String& url) override
    {
        if (onPageFinished)
            onPageFinished (url);
    }
    bool pageLoadHadNetworkError (const juce::String& reason) override
    {
        if (onLoadFailed)
            onLoadFailed (loading, reason);
        return false; // the owner shows its own page instead of the engine's plain text
    }

    juce::String loading; // the address of the load under way, as the engine announced it
};

juce::String escapeHtml (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}
} // namespace

std::unique_ptr<WebView> createEmbeddedWebView() { return std::make_unique<EmbeddedWebView>(); }

juce::String offlinePageHtml (const juce::String& what, const juce::String& address, const juce::String& reason)
{
    const auto link = address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://")
                          ? "<p><a href=\"" + escapeHtml (address) + "\">Try again</a></p>"
                          : juce::String();
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHtml (what) + " is not available</title>"
           "<style>"
           "html,body{margin:0;height:100%}"
           "body{background:linear-gradient(#3b3e43,#1c1e21);border-top:3px solid #ff7300;color:#f2f2f2;"
           "font-family:Arial,'Liberation Sans',Arimo,sans-serif;font-size:15px}"
           "main{max-width:640px;margin:0 auto;padding:90px 24px}"
           "h1{font-size:20px;font-weight:normal;color:#ffffff;margin:0 0 18px}"
           ".address{color:#ff9d44;word-break:break-all;margin:0 0 18px}"
           ".reason{color:#a0a0a0;font-size:12px;margin-top:36px}"
           "a{color:#ff7c07}"
           "</style></head><body><main>"
           "<h1>" + escapeHtml (what) + " could not be loaded.</h1>"
           "<p class=\"address\">" + escapeHtml (address) + "</p>"
           "<p>Everything else in Dorva Studio works without it: your keyboard's settings, presets "
           "and firmware updates are not affected.</p>"
           + link
           + (reason.isNotEmpty() ? "<p class=\"reason\">" + escapeHtml (reason) + "</p>" : juce::String())
           + "</main></body></html>";
}

juce::String offlineGuideHtml (const juce::String& what, const juce::String& address, const juce::String& reason)
{
    auto guide = juce::String::fromUTF8 (userGuideHtml(), (int) userGuideHtmlSize());
    const int body = guide.indexOf ("<body>");
    if (body < 0)
        return offlinePageHtml (what, address, reason);
    // Inline styles only, so the guide's own style sheet and the banner leave each other alone.
    const auto isWeb = address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://");
    const juce::String banner =
        "<div style=\"background:#2b2d31;color:#f2f2f2;border-top:3px solid #ff7300;padding:14px 32px;"
        "font:15px Arial,'Liberation Sans',Arimo,sans-serif\">"
        "<p style=\"margin:0 0 6px;font-size:17px\">" + escapeHtml (what) + " could not be loaded.</p>"
        "<p style=\"margin:0 0 6px;color:#ff9d44;word-break:break-all\">" + escapeHtml (address) + "</p>"
        "<p style=\"margin:0\">Everything else in Dorva Studio works without it. Below is the user guide "
        "that comes with the program."
        + (isWeb ? " <a style=\"color:#ff7c07\" href=\"" + escapeHtml (address) + "\">Try again</a>" : juce::String())
        + "</p>"
        + (reason.isNotEmpty() ? "<p style=\"margin:6px 0 0;color:#a0a0a0;font-size:12px\">" + escapeHtml (reason) + "</p>"
                               : juce::String())
        + "</div>";
    return guide.replaceSection (body + 6, 0, banner);
}

juce::String htmlDataUrl (const juce::String& html)
{
    // Every byte outside the unreserved set is escaped, so the page's UTF-8 reaches the engine
    // as it is, and the charset says how to read it.
    juce::String url ("data:text/html;charset=utf-8,");
    const char* hex = "0123456789ABCDEF";
    for (auto* p = html.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
            url += (char) c;
        else if (c == '-' || c == '_' || c == '.' || c == '~')
            url += (char) c;
        else
            url << '%' << hex[c >> 4] << hex[c & 15];
    }
    return url;
}

// ---------------------------------------------------------------------------------------------

void PageLoadState::loadRequested (const juce::String& url)
{
    if (waiting && ! sameAddress (url, requested))
        replaced = requested;
    requested = url;
    loaded = false;
    waiting = true;
}

void PageLoadState::pageFinished (const juce::String& url)
{
    if (! waiting || isProgramPage (url))
        return; // pages the user reaches from a loaded page keep it loaded
    if (replaced.isNotEmpty() && sameAddress (url, replaced) && ! sameAddress (url, requested))
        return; // the end of a load that was replaced by the one asked for now
    waiting = false;
    loaded = true;
    replaced.clear();
}

void PageLoadState::loadFailed (const juce::String& reason)
{
    if (isCancellation (reason))
        return;
    waiting = false;
    loaded = false;
    replaced.clear();
}

void PageLoadState::invalidate()
{
    loaded = false;
    waiting = false;
    requested.clear();
    replaced.clear();
}

bool PageLoadState::isProgramPage (const juce::String& url)
{
    return url.isEmpty() || url.startsWithIgnoreCase ("about:") || url.startsWithIgnoreCase ("data:");
}

bool PageLoadState::isCancellation (const juce::String& reason)
{
    // WebKit's texts for a load stopped by another one or by a policy decision.
    return reason.containsIgnoreCase ("cancelled") || reason.containsIgnoreCase ("canceled")
           || reason.containsIgnoreCase ("interrupted");
}

bool PageLoadState::sameAddress (const juce::String& a, const juce::String& b)
{
    return a.trimCharactersAtEnd ("/") == b.trimCharactersAtEnd ("/");
}

// ---------------------------------------------------------------------------------------------

WebPagePanel::WebPagePanel (WebViewFactory factory, juce::String pageName, bool guideWhenOffline)
    : makeView (std::move (factory)), name (std::move (pageName)), offlineGuide (guideWhenOffline)
{
    setName ("webBrowserClass");
    setOpaque (true);
    setSize (ConfigPanel::panelWidth, ConfigPanel::panelHeight);
}

WebPagePanel::~WebPagePanel() = default;

void WebPagePanel::loadIfNeeded (const juce::String& url)
{
    // A page that never finished is asked for again each time its tab opens.
    if (state.isLoaded())
        return;
    if (webView == nullptr && makeView)
    {
        // The view is made on first use, so that a window that never shows a page starts none.
        // It stays hidden, under the "Loading…" note, until its first page is there.
        webView = makeView();
        if (webView != nullptr)
        {
            addChildComponent (webView->component());
            webView->component().setBounds (getLocalBounds());
            webView->onPageFinished = [this] (const juce::String& finished) { pageFinished (finished); };
            webView->onLoadFailed = [this] (const juce::String& failed, const juce::String& reason)
            { loadFailed (failed, reason); };
        }
    }
    state.loadRequested (url);
    if (webView != nullptr)
        webView->goToURL (url);
    repaint();
}

void WebPagePanel::pageFinished (const juce::String& url)
{
    state.pageFinished (url);
    // The first page, or the offline page, replaces the note; neither the engine's blank start
    // page nor the end of a failed load (the offline page follows it) does.
    if (url.startsWithIgnoreCase ("about:") || (offlinePageComing && ! url.startsWithIgnoreCase ("data:")))
        return;
    offlinePageComing = false;
    showView();
}

void WebPagePanel::loadFailed (const juce::String& url, const juce::String& reason)
{
    if (PageLoadState::isCancellation (reason))
        return;
    const bool asked = state.isWaiting();
    state.loadFailed (reason);
    if (! asked && PageLoadState::isProgramPage (url))
        return; // the program's own page: never replaced by another
    // The page asked for, or a page the user followed from it, could not be loaded.
    const auto address = asked || url.isEmpty() ? state.requestedUrl() : url;
    offlinePageComing = true;
    if (webView != nullptr)
        webView->goToURL (htmlDataUrl (offlineGuide ? offlineGuideHtml (name, address, reason)
                                                    : offlinePageHtml (name, address, reason)));
}

void WebPagePanel::showView()
{
    if (webView != nullptr && ! webView->component().isVisible())
    {
        webView->component().setVisible (true);
        repaint();
    }
}

juce::String WebPagePanel::noteText() const
{
    if (isShowingPage() || state.requestedUrl().isEmpty())
        return {};
    return juce::String::fromUTF8 ("Loading\xe2\x80\xa6");
}

void WebPagePanel::resized()
{
    if (webView != nullptr)
        webView->component().setBounds (getLocalBounds());
}

void WebPagePanel::paint (juce::Graphics& g)
{
    drawPanelBackground (g, panelBackgroundArea (*this));
    const auto note = noteText();
    if (note.isEmpty())
        return;
    g.setColour (juce::Colour (palette::paleGrey));
    g.setFont (juce::Font ("Arial", 18.0f, juce::Font::plain));
    auto area = getLocalBounds().reduced (40);
    g.drawFittedText (note, area.removeFromTop (area.getHeight() / 2 + 12), juce::Justification::centredBottom, 1);
    if (webView == nullptr)
    {
        // Where no web view can be made (the snapshots): the page that would load.
        g.setColour (juce::Colour (0xFFA0A0A0));
        g.setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
        g.drawFittedText (state.requestedUrl(), area.withTrimmedTop (12), juce::Justification::centredTop, 3);
    }
}

} // namespace dorva
