// The stores that couldn't be read at start and are kept aside: a banner
// names each file and the name it is kept as, until OK.
let beiseiteBestaetigt = false;

// Called by refresh() with every new state.
function beiseiteZeigen() {
  const zeilen = (state && state.beiseite_gelegt) || [];
  $('storeBanner').hidden = beiseiteBestaetigt || !zeilen.length;
  setzen($('storeBannerText'), zeilen.join(' \u00b7 '));
}

$('storeBannerBtn').addEventListener('click', () => {
  beiseiteBestaetigt = true;
  $('storeBanner').hidden = true;
});
