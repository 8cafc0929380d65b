// Fake market data for the demo. Every series is derived from the symbol by a
// small seeded generator, so a symbol looks the same in the main window and in
// its pop-out, and nothing is fetched from anywhere.
"use strict";

var Market = (function () {
  var UNIVERSE = [
    ["AAPL", "Apple Inc.", 212.4], ["MSFT", "Microsoft Corp.", 431.1],
    ["NVDA", "NVIDIA Corp.", 124.9], ["TSLA", "Tesla Inc.", 248.3],
    ["AMZN", "Amazon.com Inc.", 186.7], ["META", "Meta Platforms", 503.2],
    ["AMD", "Advanced Micro Devices", 158.6], ["PLTR", "Palantir Technologies", 27.4],
    ["SMCI", "Super Micro Computer", 812.0], ["COIN", "Coinbase Global", 221.5],
    ["BRK.B", "Berkshire Hathaway B", 409.8], ["ES=F", "S&P 500 E-mini future", 5480.25],
  ];

  function seedOf(text) {
    var h = 2166136261;
    for (var i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 16777619) >>> 0;
    }
    return h || 1;
  }

  function generator(seed) {
    var s = seed >>> 0;
    return function () {
      s ^= s << 13; s >>>= 0;
      s ^= s >>> 17;
      s ^= s << 5; s >>>= 0;
      return s / 4294967296;
    };
  }

  var live = {};

  function info(sym) {
    for (var i = 0; i < UNIVERSE.length; i++) {
      if (UNIVERSE[i][0] === sym) return { sym: sym, name: UNIVERSE[i][1], base: UNIVERSE[i][2] };
    }
    var rnd = generator(seedOf(sym));
    return { sym: sym, name: sym + " (demo listing)", base: 5 + Math.round(rnd() * 40000) / 100 };
  }

  // Daily candles ending today: [{o,h,l,c,v}], oldest first.
  function history(sym, days) {
    var meta = info(sym);
    var rnd = generator(seedOf(sym + ":history"));
    var price = meta.base * (0.8 + rnd() * 0.2);
    var bars = [];
    for (var d = 0; d < days; d++) {
      var open = price;
      var drift = (rnd() - 0.48) * 0.04;
      var close = Math.max(0.5, open * (1 + drift));
      var high = Math.max(open, close) * (1 + rnd() * 0.015);
      var low = Math.min(open, close) * (1 - rnd() * 0.015);
      bars.push({ o: open, h: high, l: low, c: close, v: Math.round(2e6 + rnd() * 3e7) });
      price = close;
    }
    // Scale the series so that it ends at the live price: chart and quote agree.
    var factor = quote(sym).last / bars[bars.length - 1].c;
    bars.forEach(function (b) { b.o *= factor; b.h *= factor; b.l *= factor; b.c *= factor; });
    return bars;
  }

  function quote(sym) {
    if (!live[sym]) {
      var meta = info(sym);
      var rnd = generator(seedOf(sym + ":quote"));
      var prev = meta.base;
      live[sym] = { sym: sym, name: meta.name, prev: prev, last: prev * (0.96 + rnd() * 0.08),
                    volume: Math.round(1e6 + rnd() * 4e7), rnd: rnd };
    }
    var q = live[sym];
    return { sym: sym, name: q.name, last: q.last, prev: q.prev, volume: q.volume,
             change: (q.last / q.prev - 1) * 100 };
  }

  // Moves every known price a little; the page calls it once a second.
  function tick() {
    UNIVERSE.forEach(function (row) { quote(row[0]); });
    Object.keys(live).forEach(function (sym) {
      var q = live[sym];
      q.last = Math.max(0.5, q.last * (1 + (q.rnd() - 0.5) * 0.004));
      q.volume += Math.round(q.rnd() * 20000);
    });
  }

  function symbols() {
    return UNIVERSE.map(function (row) { return quote(row[0]); });
  }

  var SCANS = {
    movers: { title: "Top Movers", note: "Largest move since the previous close",
              rank: function (q) { return Math.abs(q.change); } },
    breakout: { title: "Breaking Out", note: "Trading above the 20-day high",
                rank: function (q) { return q.change + q.volume / 1e8; } },
    ep: { title: "Episodic Pivots", note: "Gap on news with heavy volume",
          rank: function (q) { return q.volume / 1e6 + q.change * 2; } },
  };

  function scan(kind) {
    var scanDef = SCANS[kind];
    var rows = symbols().slice().sort(function (a, b) { return scanDef.rank(b) - scanDef.rank(a); });
    return { title: scanDef.title, note: scanDef.note, rows: rows.slice(0, 8) };
  }

  var HEADLINES = [
    ["NVDA", "Chip suppliers extend rally as data-centre orders climb"],
    ["TSLA", "Deliveries beat estimates; shares jump pre-market"],
    ["AAPL", "New devices event set for next month"],
    ["COIN", "Crypto volumes surge after weekend breakout"],
    ["PLTR", "Wins multi-year government analytics contract"],
    ["SMCI", "Added to a major index, rebalancing this Friday"],
    ["AMD", "Guides above consensus on accelerator demand"],
  ];

  function news() {
    var now = Date.now();
    return HEADLINES.map(function (row, i) {
      return { sym: row[0], text: row[1], at: new Date(now - i * 7 * 60000) };
    });
  }

  return { symbols: symbols, quote: quote, history: history, tick: tick, scan: scan,
           news: news, scans: Object.keys(SCANS) };
})();
