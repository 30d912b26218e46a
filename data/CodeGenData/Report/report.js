/* Behaviour of the report pages. The page defines, before this script:
 * Pos (class of a C token's source extent -> its text), PHIDep (class of a
 * use -> class of its definition), SCCInfo (".class" of a source token ->
 * its propagation record) and SideEffects, ConstVal, ConstValRange,
 * ConstModulo (state -> list of ".class" selectors). Every text is put in
 * the page as text, never as markup. */
(function ($) {
  "use strict";
  if (!$) return;
  function table(name) {
    return typeof window[name] === "object" && window[name] !== null ? window[name] : {};
  }
  var pos = table("Pos"), phi = table("PHIDep"), scc = table("SCCInfo");
  var views = {
    showsideeffects: { data: table("SideEffects"),
      colours: { No: "#2e8b57", Maybe: "#e69500", Yes: "#d62728", Unknown: "#7f7f7f" } },
    showconstval: { data: table("ConstVal"),
      colours: { Yes: "#2e8b57", Size: "#e69500", No: "#d62728" } },
    showconstvalrange: { data: table("ConstValRange"),
      colours: { Yes: "#2e8b57", Half: "#e69500", No: "#d62728" } },
    showconstmodulo: { data: table("ConstModulo"),
      colours: { Yes: "#2e8b57", Half: "#e69500", No: "#d62728" } }
  };

  function background(colour) {
    return typeof tinycolor === "function" ? tinycolor(colour).lighten(35).toString() : colour;
  }

  // The code block of the section a switch belongs to.
  function blockOf(input) {
    return $(input).nextAll("div.codeblk").first();
  }

  function paint(input) {
    var block = blockOf(input);
    block.find("span[class*='codepos_']").css("background-color", "");
    var view = views[input.className];
    if (!view) return;
    $.each(view.data, function (state, selectors) {
      var colour = view.colours[state];
      if (!colour || !Array.isArray(selectors)) return;
      for (var i = 0; i < selectors.length; i++)
        block.find(selectors[i]).css("background-color", background(colour));
    });
  }

  function classWith(el, prefix) {
    var list = (el.getAttribute("class") || "").split(/\s+/);
    for (var i = 0; i < list.length; i++)
      if (list[i].indexOf(prefix) === 0) return list[i];
    return null;
  }

  function sccText(rec) {
    var lines = [];
    $.each(["Id", "Val", "DT", "Class", "ValRange", "Size", "Debug"], function (_, k) {
      if (rec[k] !== undefined && rec[k] !== "") lines.push(k + ": " + rec[k]);
    });
    return lines.join("\n");
  }

  function tooltipText(el) {
    var c = classWith(el, "codepos_of");
    if (c && typeof pos[c] === "string") return pos[c];
    c = classWith(el, "codepos_if");
    if (c && scc["." + c]) return sccText(scc["." + c]);
    return null;
  }

  function showTooltip(el) {
    var $el = $(el);
    if ($el.data("report-tip") || !$.fn.tooltipster) return;
    var text = tooltipText(el);
    if (text === null) return;
    $el.data("report-tip", true);
    $el.tooltipster({ content: $("<pre class=\"tooltip-text\"></pre>").text(text),
                      delay: 100, side: "top" });
    $el.tooltipster("open");
  }

  // A use of a variable points to the definition that reaches it.
  function showPhi(el, on) {
    var c = classWith(el, "codepos_if");
    var def = c ? phi[c] : undefined;
    var canvas = $("#canvas");
    if (canvas.length && canvas[0].getContext) {
      canvas.attr({ width: window.innerWidth, height: window.innerHeight });
      if ($.fn.clearCanvas) canvas.clearCanvas();
    }
    if (!def) return;
    var target = $("span." + def).first();
    $(el).toggleClass("phiuse", on);
    target.toggleClass("phidef", on);
    if (!on || !target.length || !$.fn.drawLine || !canvas.length) return;
    var a = el.getBoundingClientRect(), b = target[0].getBoundingClientRect();
    canvas.drawLine({ strokeStyle: "#d33", strokeWidth: 2, endArrow: true, arrowRadius: 8,
                      x1: a.left, y1: a.top + a.height / 2,
                      x2: b.left, y2: b.top + b.height / 2 });
  }

  $(function () {
    $("input[type=radio]").on("change", function () { paint(this); });
    $("input.showspecialcode").on("change", function () {
      blockOf(this).toggleClass("showspecial", this.checked);
    });
    $(document).on("mouseenter", "span[class*='codepos_']", function () {
      $(this).addClass("hovered");
      showTooltip(this);
      showPhi(this, true);
    });
    $(document).on("mouseleave", "span[class*='codepos_']", function () {
      $(this).removeClass("hovered");
      showPhi(this, false);
    });
  });
})(window.jQuery);
