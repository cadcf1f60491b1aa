'use strict';
// The page's own lines in the game's six languages (those of assets/strings): the loading screen,
// the notices the page shows (no WebGL2, storage that does not work), what it says when the game
// cannot be downloaded or started, and phone.js's lines (a new version, the game stopped, the
// "turn your phone" hint). The game's own texts live in its string tables; these are the page's,
// shown before the game runs or beside it. Every script of the page takes its lines from here.
//
// pyrelithLines.language(options) picks the language: the page's `lang` option when it is one of
// the six, else the first of the browser's languages that is, else English.
// pyrelithLines.text(key) is the line in that language (English for a key a language lacks).
(function () {
  const lines = {
    en: {
      loading: 'Loading…',
      loadingLabel: 'Loading Pyrelith',
      starting: 'Starting…',
      webgl: 'WebGL2 is not available here: the game draws with its software renderer.',
      downloadFailed: 'The game could not be downloaded. Check the connection and try again.',
      startFailed: 'The game could not start.',
      stopped: 'The game stopped.',
      noWasm: 'This browser cannot run Pyrelith.',
      retry: 'Try again',
      storage: 'progress cannot be saved in this browser',
      update: 'A new version of Pyrelith is ready.',
      restart: 'Restart',
      turn: 'Turn your phone upright to play.',
      dismiss: 'Dismiss',
    },
    de: {
      loading: 'Wird geladen…',
      loadingLabel: 'Pyrelith wird geladen',
      starting: 'Wird gestartet…',
      webgl: 'WebGL2 ist hier nicht verfügbar: Das Spiel zeichnet mit seinem Software-Renderer.',
      downloadFailed: 'Das Spiel konnte nicht geladen werden. Prüfe die Verbindung und versuche es noch einmal.',
      startFailed: 'Das Spiel konnte nicht starten.',
      stopped: 'Das Spiel wurde angehalten.',
      noWasm: 'Dieser Browser kann Pyrelith nicht ausführen.',
      retry: 'Erneut versuchen',
      storage: 'Der Fortschritt kann in diesem Browser nicht gespeichert werden',
      update: 'Eine neue Version von Pyrelith ist bereit.',
      restart: 'Neu starten',
      turn: 'Halte dein Telefon aufrecht, um zu spielen.',
      dismiss: 'Schließen',
    },
    es: {
      loading: 'Cargando…',
      loadingLabel: 'Cargando Pyrelith',
      starting: 'Iniciando…',
      webgl: 'WebGL2 no está disponible aquí: el juego dibuja con su renderizador por software.',
      downloadFailed: 'No se pudo descargar el juego. Comprueba la conexión y vuelve a intentarlo.',
      startFailed: 'El juego no pudo iniciarse.',
      stopped: 'El juego se ha detenido.',
      noWasm: 'Este navegador no puede ejecutar Pyrelith.',
      retry: 'Reintentar',
      storage: 'el progreso no se puede guardar en este navegador',
      update: 'Hay una nueva versión de Pyrelith.',
      restart: 'Reiniciar',
      turn: 'Pon el teléfono en vertical para jugar.',
      dismiss: 'Cerrar',
    },
    fr: {
      loading: 'Chargement…',
      loadingLabel: 'Chargement de Pyrelith',
      starting: 'Démarrage…',
      webgl: 'WebGL2 n’est pas disponible ici : le jeu dessine avec son moteur de rendu logiciel.',
      downloadFailed: 'Le jeu n’a pas pu être téléchargé. Vérifiez la connexion et réessayez.',
      startFailed: 'Le jeu n’a pas pu démarrer.',
      stopped: 'Le jeu s’est arrêté.',
      noWasm: 'Ce navigateur ne peut pas faire tourner Pyrelith.',
      retry: 'Réessayer',
      storage: 'la progression ne peut pas être enregistrée dans ce navigateur',
      update: 'Une nouvelle version de Pyrelith est prête.',
      restart: 'Redémarrer',
      turn: 'Tournez votre téléphone à la verticale pour jouer.',
      dismiss: 'Fermer',
    },
    it: {
      loading: 'Caricamento…',
      loadingLabel: 'Caricamento di Pyrelith',
      starting: 'Avvio…',
      webgl: 'WebGL2 non è disponibile qui: il gioco disegna con il suo renderer software.',
      downloadFailed: 'Non è stato possibile scaricare il gioco. Controlla la connessione e riprova.',
      startFailed: 'Il gioco non è riuscito ad avviarsi.',
      stopped: 'Il gioco si è fermato.',
      noWasm: 'Questo browser non può eseguire Pyrelith.',
      retry: 'Riprova',
      storage: 'i progressi non possono essere salvati in questo browser',
      update: 'È pronta una nuova versione di Pyrelith.',
      restart: 'Riavvia',
      turn: 'Ruota il telefono in verticale per giocare.',
      dismiss: 'Chiudi',
    },
    pt: {
      loading: 'Carregando…',
      loadingLabel: 'Carregando Pyrelith',
      starting: 'Iniciando…',
      webgl: 'O WebGL2 não está disponível aqui: o jogo desenha com seu renderizador por software.',
      downloadFailed: 'Não foi possível baixar o jogo. Verifique a conexão e tente novamente.',
      startFailed: 'Não foi possível iniciar o jogo.',
      stopped: 'O jogo parou.',
      noWasm: 'Este navegador não consegue executar o Pyrelith.',
      retry: 'Tentar novamente',
      storage: 'o progresso não pode ser salvo neste navegador',
      update: 'Uma nova versão do Pyrelith está pronta.',
      restart: 'Reiniciar',
      turn: 'Coloque o telefone na vertical para jogar.',
      dismiss: 'Fechar',
    },
  };

  let chosen = 'en';
  self.pyrelithLines = {
    languages: Object.keys(lines),
    /** The language of the page's lines, from the page's `lang` option or the browser's languages. */
    language(options) {
      const asked = [];
      const option = /(?:^|[?&])lang=([^&]*)/.exec(options || '');
      try {
        if (option) asked.push(decodeURIComponent(option[1]));
      } catch { /* a malformed option names no language */ }
      const browser = (typeof navigator !== 'undefined' && (navigator.languages || [navigator.language])) || [];
      asked.push(...browser);
      for (const tag of asked) {
        const code = String(tag || '').slice(0, 2).toLowerCase();
        if (lines[code]) {
          chosen = code;
          return code;
        }
      }
      chosen = 'en';
      return chosen;
    },
    text(key) {
      return (lines[chosen] && lines[chosen][key]) || lines.en[key] || key;
    },
    /** Every language's line for key (for tests and people checking a translation). */
    all(key) {
      return Object.fromEntries(Object.keys(lines).map((code) => [code, lines[code][key]]));
    },
  };
})();
