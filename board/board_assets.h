// The board's own script and style, served as resources of their own: the board's pages carry
// no inline script or style, so that its Content-Security-Policy allows nothing but its own
// resources.
#pragma once

namespace board {

// What every page of the board links in its head: the script, and without script a slow reload.
constexpr const char* kHeadLinks =
    "<script src=\"/board.js\" defer></script>\n"
    "<noscript><meta http-equiv=\"refresh\" content=\"60\"></noscript>\n";

// Listens to /events: each event's data is the site's version; a page whose body carries another
// fetches itself again and puts the new body in place, without a reload. Where EventSource is
// missing, the page reloads itself once a minute.
constexpr const char* kBoardScript = R"((function () {
  'use strict';
  var busy = false, again = false;
  function update() {
    if (busy) { again = true; return; }
    busy = true;
    fetch(location.pathname, { cache: 'no-store' }).then(function (response) {
      if (!response.ok) throw new Error(response.status);
      return response.text();
    }).then(function (text) {
      var page = new DOMParser().parseFromString(text, 'text/html');
      document.title = page.title;
      document.body.replaceWith(document.adoptNode(page.body));
    }).catch(function () {}).then(function () {
      busy = false;
      if (again) { again = false; update(); }
    });
  }
  if (!window.EventSource || !window.fetch || !window.DOMParser) {
    setTimeout(function () { location.reload(); }, 60000);
    return;
  }
  var events = new EventSource('/events');
  events.onmessage = function (event) {
    if (event.data !== document.body.getAttribute('data-version')) update();
  };
})();
)";

constexpr const char* kBoardStyle =
    R"(body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:1em auto;max-width:48em;padding:0 1em;color:#000;background:#fff;line-height:1.35}
h1{font-size:1.6em;margin:0 0 .2em}h2{font-size:1.2em;margin:1.4em 0 .4em}
p.state{font-size:1.1em;font-weight:bold;margin:.2em 0 .8em}
p.notice{border:2px solid #000;background:#eee;padding:.4em .6em}
p.when,p.small{color:#333;margin:0 0 .6em}p.small{font-size:.85em}
p.nav{margin:0 0 .5em}
table.ranking{border-collapse:collapse;width:100%}
table.ranking th,table.ranking td{border:1px solid #777;padding:.35em .5em;text-align:right}
table.ranking th{background:#eee}
table.ranking .name{text-align:left;overflow-wrap:anywhere}
ul.contests{padding-left:1.2em}ul.contests li{margin:.25em 0}
a{color:#00c}
figure.qr{margin:1.5em 0;text-align:center}figure.qr img{width:12em;height:12em;image-rendering:pixelated}
figure.qr figcaption{font-size:.9em;overflow-wrap:anywhere}
@media (max-width:30em){body{margin:.5em auto;padding:0 .4em}h1{font-size:1.3em}table.ranking th,table.ranking td{padding:.3em .25em}}
)";

}  // namespace board
