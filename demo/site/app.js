// The demo site: one page that renders the view its address names. It defines
// the global functions the desktop shell calls by script (go, openSym, mxNav,
// wsOpenIdx, showToast) and uses the shell's page API, when present, to pop
// charts and panels out and to raise alerts as desktop notifications.
"use strict";

(function () {
  var params = new URLSearchParams(location.search);
  var DESKTOP = params.get("desktop") === "1";
  var CHART_ONLY = params.get("chartonly") === "1";
  var PANEL = params.get("panel") === "1";
  var desk = window.velquorDesktop || null;
  var view = document.getElementById("view");
  var workspace = 1;
  var alertsArmed = {};
  var refresh = function () {};

  // ---- helpers -------------------------------------------------------------

  function esc(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" }[c];
    });
  }
  function money(n) { return n.toFixed(2); }
  function pct(n) { return (n >= 0 ? "+" : "") + n.toFixed(2) + "%"; }
  function cls(n) { return n >= 0 ? "up" : "down"; }
  function cleanSym(text) { return String(text).replace(/[^A-Za-z0-9.=\-]/g, "").toUpperCase(); }
  function withFlags(path) {
    // Keep the desktop flag across in-page navigation, as the real site does.
    return DESKTOP ? path + (path.indexOf("?") < 0 ? "?" : "&") + "desktop=1" : path;
  }

  // Calls a shell command; without the shell (a plain browser) it reports why.
  function command(name, args) {
    if (!desk) {
      showToast("Open this page in Velquor Desktop to use " + name + ".");
      return Promise.resolve(null);
    }
    return desk.invoke(name, args || {}).catch(function (e) {
      showToast(name + " failed: " + (e && e.message ? e.message : e));
      return null;
    });
  }

  function popChart(sym) {
    if (desk) return command("open_chart", { sym: sym });
    openSym(sym);
    return Promise.resolve(null);
  }

  function raiseAlert(sym, why) {
    var q = Market.quote(sym);
    var title = sym + " " + why;
    var body = q.name + " at " + money(q.last) + " (" + pct(q.change) + ")";
    if (!desk) { showToast(title + " — " + body); return; }
    command("mx_toast", { title: title, body: body, url: "/quote/" + sym });
  }

  // ---- site functions the shell calls ---------------------------------------

  function mxNav(path) {
    if (typeof path !== "string" || path.charAt(0) !== "/") return;
    history.pushState(null, "", withFlags(path.split("?")[0]));
    render();
  }
  function go(section) { mxNav("/" + String(section).replace(/^\/+/, "")); }
  function openSym(sym) {
    var s = cleanSym(sym);
    if (!s) return;
    mxNav("/quote/" + s);
    // Chart pop-outs that follow the main window show the same symbol.
    if (desk && !CHART_ONLY) desk.emit(SYMBOL_EVENT, { sym: s }).catch(function () {});
  }

  // ---- chart pop-outs: kept on top, and following main's symbol -------------

  var SYMBOL_EVENT = "symbol-chosen";
  var pinned = false;
  var following = false;
  var followId = null;

  function chartControls() {
    if (!desk) return "";
    return "<div class='buttons'><label><input type='checkbox' id='pin'" + (pinned ? " checked" : "") +
      "> Keep on top</label> <label><input type='checkbox' id='follow'" + (following ? " checked" : "") +
      "> Follow the main window</label></div>";
  }

  function setPinned(on) {
    pinned = on;
    command("window.set_always_on_top", { on: on });
  }

  function setFollowing(on) {
    following = on;
    if (on && followId === null) {
      desk.listen(SYMBOL_EVENT, function (e) {
        if (e.source === "main" && e.payload && typeof e.payload.sym === "string") openSym(e.payload.sym);
      }).then(function (id) { followId = id; }, function () { following = false; });
    } else if (!on && followId !== null) {
      desk.unlisten(followId).catch(function () {});
      followId = null;
    }
  }
  function wsOpenIdx(n) {
    workspace = Math.min(4, Math.max(1, parseInt(n, 10) || 1));
    if (location.pathname !== "/dashboard") mxNav("/dashboard"); else render();
    showToast("Workspace " + workspace);
  }
  function showToast(message) {
    var box = document.createElement("div");
    box.className = "toast";
    box.textContent = message;
    document.getElementById("toasts").appendChild(box);
    setTimeout(function () { box.classList.add("gone"); }, 4000);
    setTimeout(function () { box.remove(); }, 4600);
  }
  window.go = go;
  window.openSym = openSym;
  window.mxNav = mxNav;
  window.wsOpenIdx = wsOpenIdx;
  window.showToast = showToast;

  // ---- views -----------------------------------------------------------------

  function watchlist() {
    return "<table class='grid'><thead><tr><th>Symbol</th><th>Name</th><th>Last</th><th>Chg</th>" +
      "<th></th></tr></thead><tbody>" + Market.symbols().map(function (q) {
        return "<tr data-sym='" + esc(q.sym) + "'><td class='sym'><a href='#' data-open='" +
          esc(q.sym) + "'>" + esc(q.sym) + "</a></td><td>" + esc(q.name) + "</td><td class='num'>" +
          money(q.last) + "</td><td class='num " + cls(q.change) + "'>" + pct(q.change) + "</td>" +
          "<td class='actions'><button data-pop='" + esc(q.sym) + "' title='Chart in a pop-out'>" +
          "Pop</button><button data-alert='" + esc(q.sym) + "' title='Alert now'>Alert" +
          "</button></td></tr>";
      }).join("") + "</tbody></table>";
  }

  function dashboard() {
    var tabs = [1, 2, 3, 4].map(function (n) {
      return "<button class='tab" + (n === workspace ? " on" : "") + "' data-ws='" + n + "'>Workspace " +
        n + "</button>";
    }).join("");
    var panels = Market.scans.concat(["news"]).map(function (kind) {
      return "<button data-panel='" + kind + "'>" + esc(kind === "news" ? "Live News" :
        Market.scan(kind).title) + "</button>";
    }).join("");
    view.innerHTML =
      "<section class='tabs'>" + tabs + "</section>" +
      "<section class='cols'><div class='card wide'><h2>Watchlist</h2><div id='watch'>" + watchlist() +
      "</div></div><div class='card'><h2>Pop-outs</h2><p class='hint'>Charts and panels open in the " +
      "desktop shell's pop-out windows (three at most).</p><div class='buttons'>" + panels +
      "</div><div class='buttons'><button id='list'>List chart pop-outs</button>" +
      "<button id='closeall'>Close chart pop-outs</button></div><p id='listed' class='hint'></p>" +
      "<h2>Alerts</h2><label><input type='checkbox' id='auto'> Alert when a symbol moves 0.5% " +
      "from now</label><p class='hint'>Alerts appear as desktop notifications; clicking one brings " +
      "you to the symbol.</p></div></section>";
    refresh = function () { document.getElementById("watch").innerHTML = watchlist(); };
  }

  function quoteView(sym) {
    var q = Market.quote(sym);
    view.innerHTML = (CHART_ONLY ? "" : "<p class='crumbs'><a href='/dashboard' data-nav='/dashboard'>" +
      "Dashboard</a> / " + esc(sym) + "</p>") +
      "<section class='quote'><h1>" + esc(sym) + " <small>" + esc(q.name) + "</small></h1>" +
      "<div class='price'><span id='last'></span> <span id='chg'></span></div>" +
      (CHART_ONLY ? chartControls() : "<div class='buttons'><button data-pop='" + esc(sym) + "'>Pop out</button>" +
        "<button data-alert='" + esc(sym) + "'>Alert now</button></div>") +
      "<canvas id='chart'></canvas></section>";
    var bars = Market.history(sym, 90);
    refresh = function () {
      var now = Market.quote(sym);
      bars[bars.length - 1].c = now.last;
      bars[bars.length - 1].h = Math.max(bars[bars.length - 1].h, now.last);
      bars[bars.length - 1].l = Math.min(bars[bars.length - 1].l, now.last);
      document.getElementById("last").textContent = money(now.last);
      var chg = document.getElementById("chg");
      chg.textContent = pct(now.change);
      chg.className = cls(now.change);
      Chart.draw(document.getElementById("chart"), bars);
    };
    refresh();
  }

  function scanTable(kind) {
    var result = Market.scan(kind);
    return "<div class='card'><h2>" + esc(result.title) + (PANEL ? "" : " <button data-panel='" + kind +
      "' title='Pop out'>Pop out</button>") + "</h2><p class='hint'>" + esc(result.note) + "</p>" +
      "<table class='grid'><tbody>" + result.rows.map(function (q) {
        return "<tr><td class='sym'><a href='#' data-open='" + esc(q.sym) + "'>" + esc(q.sym) +
          "</a></td><td class='num'>" + money(q.last) + "</td><td class='num " + cls(q.change) + "'>" +
          pct(q.change) + "</td></tr>";
      }).join("") + "</tbody></table></div>";
  }

  function scannerView(kind) {
    var kinds = kind ? [kind] : Market.scans;
    refresh = function () {
      view.innerHTML = "<section class='cols'>" + kinds.map(scanTable).join("") + "</section>";
    };
    refresh();
  }

  function newsView() {
    refresh = function () {
      view.innerHTML = "<section class='card wide'><h2>Live News" + (PANEL ? "" :
        " <button data-panel='news' title='Pop out'>Pop out</button>") + "</h2><ul class='news'>" +
        Market.news().map(function (item) {
          return "<li><time>" + item.at.toTimeString().slice(0, 5) + "</time> <a href='#' data-open='" +
            esc(item.sym) + "'>" + esc(item.sym) + "</a> " + esc(item.text) + "</li>";
        }).join("") + "</ul></section>";
    };
    refresh();
  }

  function render() {
    var path = location.pathname.replace(/\/+$/, "");
    var parts = path.split("/");
    document.body.className = (CHART_ONLY ? "chartonly " : "") + (PANEL ? "panel" : "");
    refresh = function () {};
    if (parts[1] === "quote" && parts[2]) {
      quoteView(cleanSym(decodeURIComponent(parts[2])));
      document.title = cleanSym(parts[2]) + " — Velquor demo";
    } else if (parts[1] === "scanner") {
      scannerView(Market.scans.indexOf(parts[2]) >= 0 ? parts[2] : null);
      document.title = "Scanners — Velquor demo";
    } else if (parts[1] === "news") {
      newsView();
      document.title = "News — Velquor demo";
    } else {
      dashboard();
      document.title = "Dashboard — Velquor demo";
    }
  }

  // ---- events ------------------------------------------------------------------

  document.addEventListener("click", function (e) {
    var t = e.target.closest("[data-open],[data-pop],[data-alert],[data-panel],[data-ws],[data-nav],#list,#closeall");
    if (!t) return;
    e.preventDefault();
    if (t.dataset.open) openSym(t.dataset.open);
    else if (t.dataset.pop) popChart(t.dataset.pop);
    else if (t.dataset.alert) raiseAlert(t.dataset.alert, "alert");
    else if (t.dataset.panel) command("open_panel", { kind: t.dataset.panel });
    else if (t.dataset.ws) wsOpenIdx(t.dataset.ws);
    else if (t.dataset.nav) mxNav(t.dataset.nav);
    else if (t.id === "list") {
      command("list_charts").then(function (syms) {
        document.getElementById("listed").textContent =
          syms && syms.length ? "Open charts: " + syms.join(", ") : "No chart pop-outs are open.";
      });
    } else if (t.id === "closeall") command("close_charts");
  });

  // A right click on a watchlist row opens a native menu of the desktop shell
  // for that symbol; in a plain browser the page's own menu stays.
  var rowMenu = null;
  var rowMenuSym = "";
  function rowMenuReady() {
    if (rowMenu) return rowMenu;
    rowMenu = desk.listen("menu-item", function (e) {
      var sym = rowMenuSym;
      var id = e.payload && e.payload.id;
      if (!sym) return;
      if (id === "open") openSym(sym);
      else if (id === "pop") popChart(sym);
      else if (id === "alert") raiseAlert(sym, "alert");
    }, "app").then(function () {
      return desk.invoke("menu.create", { items: [
        { text: "Open chart", id: "open" },
        { text: "Chart in a pop-out", id: "pop" },
        { kind: "separator" },
        { text: "Alert now", id: "alert" }] });
    });
    rowMenu.catch(function () { rowMenu = null; });
    return rowMenu;
  }
  document.addEventListener("contextmenu", function (e) {
    var row = desk && e.target.closest("#watch tr[data-sym]");
    if (!row) return;
    e.preventDefault();
    rowMenuSym = row.dataset.sym;
    rowMenuReady().then(function (menu) {
      return desk.invoke("menu.popup", { rid: menu.rid });
    }).catch(function (err) { showToast("No menu: " + (err && err.message)); });
  });

  document.addEventListener("change", function (e) {
    if (e.target.id === "pin") return setPinned(e.target.checked);
    if (e.target.id === "follow") return setFollowing(e.target.checked);
    if (e.target.id !== "auto") return;
    alertsArmed = {};
    if (e.target.checked) {
      Market.symbols().forEach(function (q) { alertsArmed[q.sym] = q.last; });
      showToast("Alerts armed for the watchlist.");
    }
  });

  document.getElementById("symform").addEventListener("submit", function (e) {
    e.preventDefault();
    var input = document.getElementById("sym");
    var sym = cleanSym(input.value);
    input.value = "";
    if (sym) openSym(sym);
  });

  window.addEventListener("popstate", render);

  document.getElementById("desk-state").textContent = desk ? "Desktop shell" : "Browser";

  // Prices move once a second; armed alerts fire once per symbol.
  setInterval(function () {
    Market.tick();
    Object.keys(alertsArmed).forEach(function (sym) {
      var q = Market.quote(sym);
      if (Math.abs(q.last / alertsArmed[sym] - 1) >= 0.005) {
        raiseAlert(sym, q.last > alertsArmed[sym] ? "moved up" : "moved down");
        delete alertsArmed[sym];
      }
    });
    refresh();
  }, 1000);

  render();
})();
